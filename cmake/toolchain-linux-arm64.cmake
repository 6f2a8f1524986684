# Linux on arm64 (aarch64), built on a Debian machine of another architecture with the cross
# compiler (g++-aarch64-linux-gnu) and the arm64 multiarch libraries (libncurses-dev:arm64 and
# the others that `make deps-targets` installs). Its programs run here under qemu-aarch64,
# which finds the arm64 C library at its multiarch place (libc6:arm64) with no -L. (With the
# cross sysroot instead, qemu-aarch64 -L /usr/aarch64-linux-gnu, the test programs that
# fork hang.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# pkg-config sees only the arm64 libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
