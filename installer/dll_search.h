// Where the installer process looks for DLLs that are loaded by name.
#pragma once

namespace od::installer {

// Installers are started from download folders that other programs write
// to. From here on, DLLs loaded by name (the visual-styles library, shell
// extensions) are looked for in the system folder only, never in the
// installer's own folder or the current one. Called first thing, before any
// window, COM or shell call.
void LoadDllsFromTheSystemFolderOnly();

}  // namespace od::installer
