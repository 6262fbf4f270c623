# Cross-build for 32-bit Windows with the mingw-w64 compilers of the posix
# thread model (the win32-thread ones lack std::mutex and std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Static runtime: the programs run on a bare Windows without extra DLLs.
# Hardened, as programs that are downloaded and run elevated must be: stack
# canaries in every function with arrays or address-taken locals, and images
# the loader may place anywhere (ASLR, relocations kept) whose data is never
# executable (DEP). A 32-bit image has no high-entropy ASLR, and this
# compiler has no control-flow guard.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong -Wl,--nxcompat -Wl,--dynamicbase)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# Test programs run under Wine, in a prefix of the build tree's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
