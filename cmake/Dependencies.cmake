# The installed libraries we build on; scripts/packages.txt names their packages.
# RapidJSON and Mustache are headers in the system's include path and need no target.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED CONFIG COMPONENTS url)
find_package(Eigen3 3.4 REQUIRED CONFIG)
find_package(OpenSSL 3 REQUIRED)
find_package(pugixml REQUIRED CONFIG)
find_package(ZLIB REQUIRED)
pkg_check_modules(libevent REQUIRED IMPORTED_TARGET libevent_core libevent_pthreads)
pkg_check_modules(libzip REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(nghttp2 REQUIRED IMPORTED_TARGET libnghttp2)
pkg_check_modules(sndfile REQUIRED IMPORTED_TARGET sndfile)

if(BUILD_TESTING)
    find_package(benchmark REQUIRED CONFIG)
    find_package(GTest REQUIRED CONFIG)
    pkg_check_modules(ebur128 REQUIRED IMPORTED_TARGET libebur128)
endif()
