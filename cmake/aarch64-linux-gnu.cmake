# Builds for 64-bit Arm with Debian's cross toolchain (crossbuild-essential-arm64). The arm64 libraries
# come from Debian's multiarch, installed beside this machine's own in /usr/lib/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_STRIP aarch64-linux-gnu-strip)

# The built programs (the tests, and the test lists CTest reads from them) run here under the user-mode
# emulator, named explicitly so that nothing depends on the kernel being set up to run Arm programs.
# The dynamically linked ones find the Arm loader and runtime libraries where multiarch puts them
# (libc6:arm64, libstdc++6:arm64), all of one build; the cross toolchain's own copies are for linking
# only.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
