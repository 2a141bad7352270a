#include "tonepad/runeditor.h"

#include <dlfcn.h>
#include <memory>

#include "platform/qt/displaycheck.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/form.h"
#include "tonepad/editor/player.h"
#include "tonepad/screen/keyinput.h"
#include "tonepad/screen/qt/qtwindow.h"

#include <QApplication>

namespace tonepad {

std::string LibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool RunEditorModal()
{
    // A Qt application of our own lives for the call (and outlives the window).
    std::unique_ptr<QApplication> own;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "tonepad";
        static char* argv[] = {name, nullptr};
        // No display that opens: the editor is not shown, rather than Qt
        // ending the caller's process.
        if (!platform::CheckDisplay(argc, argv).Opens())
            return false;
        platform::PlatformStartGuard starting;
        own = std::make_unique<QApplication>(argc, argv);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return false;
    }

    Model model;
    screen::KeyInput keys;
    screen::TextScreenWindow window(kEditorCaption, keys);
    NdxPlayer player(LibraryFolder());
    RcpEditor editor(model, window.surface(), keys, window, player);
    EditorScreens screens(editor);
    window.SetProgram(&editor);
    editor.FormCreate(true);
    window.RunModal();
    window.SetProgram(nullptr);
    editor.ShutdownEditor();
    return true;
}

} // namespace tonepad
