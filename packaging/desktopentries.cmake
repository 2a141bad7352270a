# Run when installing: writes the desktop entries with the commands' full
# paths under the prefix being installed to. In:
#   svx_entry_bindir   the commands' folder (relative to the prefix, or absolute)
#   svx_entry_sources  the folder of the *.desktop.in files
#   svx_entry_output   where the entries are written

# The program of an Exec line, as the program writes its own file
# association: bare when it holds no character the quoting rules of desktop
# entries reserve, else in double quotes with `"`, `` ` ``, `$` and `\`
# escaped by a backslash and `%` doubled. Then the escaping of a string
# value: every backslash doubled.
function(svx_exec_program path out)
    set(value "${path}")
    if(path MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`%=]")
        string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" value "${value}")
        string(REPLACE "%" "%%" value "${value}")
        set(value "\"${value}\"")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

if(IS_ABSOLUTE "${svx_entry_bindir}")
    set(svx_bindir "${svx_entry_bindir}")
else()
    set(svx_bindir "${CMAKE_INSTALL_PREFIX}/${svx_entry_bindir}")
endif()
foreach(command scorvexw tunecask)
    svx_exec_program("${svx_bindir}/${command}" SVX_EXEC_PROGRAM)
    configure_file("${svx_entry_sources}/${command}.desktop.in" "${svx_entry_output}/${command}.desktop" @ONLY)
endforeach()
