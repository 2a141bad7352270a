# Checks that the engine's includes point down its stages only:
#   model < read < notation < layout < draw < the engine object (engine/*.*)
# and that the engine's root holds nothing but the engine object.
# A file of a stage may name headers of its own stage and of the stages
# below it ("model/model.h"), of common/ and platform/; platform's device
# context only in draw/. Naming a header through "engine/..." or "../" would
# go round the include paths that keep the stages apart, so it is refused.
#
#   cmake -DENGINE_DIR=<repo>/engine -P stage_includes.cmake
if(NOT ENGINE_DIR)
    message(FATAL_ERROR "ENGINE_DIR is not set")
endif()

set(stages model read notation layout draw)
set(drawing_only platform/dc.h platform/recdc.h platform/qtdc.h)
set(faults "")
set(checked 0)

foreach(own ${stages})
    list(FIND stages ${own} own_rank)
    file(GLOB files ${ENGINE_DIR}/${own}/*.h ${ENGINE_DIR}/${own}/*.cpp)
    foreach(file ${files})
        math(EXPR checked "${checked} + 1")
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line ${lines})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
            file(RELATIVE_PATH where ${ENGINE_DIR} ${file})
            if(header MATCHES "^(common|platform)/")
                list(FIND drawing_only ${header} d)
                if(NOT d EQUAL -1 AND NOT own STREQUAL "draw")
                    list(APPEND faults "engine/${where}: ${header} is for the drawing only")
                endif()
                continue()
            endif()
            if(header MATCHES "^([a-z]+)/[^/]+$")
                set(target ${CMAKE_MATCH_1})
                list(FIND stages ${target} target_rank)
                if(target_rank EQUAL -1)
                    list(APPEND faults "engine/${where}: \"${header}\" is no stage of the engine")
                elseif(target_rank GREATER own_rank)
                    list(APPEND faults "engine/${where}: \"${header}\" climbs from ${own} to ${target}")
                endif()
                continue()
            endif()
            list(APPEND faults "engine/${where}: \"${header}\" does not name a stage (write \"<stage>/<file>\")")
        endforeach()
    endforeach()
endforeach()

# The engine's root holds the engine object alone (its class, its calling
# order and its stage table); every other source sits in the folder of its
# stage, where the walk above sees it.
set(engine_object svx.h engine.cpp stages.cpp)
file(GLOB root_files RELATIVE ${ENGINE_DIR} ${ENGINE_DIR}/*.h ${ENGINE_DIR}/*.cpp)
foreach(file ${root_files})
    list(FIND engine_object ${file} known)
    if(known EQUAL -1)
        list(APPEND faults "engine/${file}: a source outside the stages (move it into the folder of its stage)")
    endif()
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "no engine sources found under ${ENGINE_DIR}")
endif()
if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "includes that climb the engine's stages:\n${text}")
endif()
message(STATUS "${checked} engine files: every include points down")
