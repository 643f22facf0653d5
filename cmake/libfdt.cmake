# libfdt as Debian builds it: for the image the armel archive that fetch_package.sh unpacked, for the tests the host's.
add_library(fdt INTERFACE)
if(CMAKE_CROSSCOMPILING)
    set(libfdt_root ${PROJECT_SOURCE_DIR}/build/deps/libfdt/usr)
    target_include_directories(fdt SYSTEM INTERFACE ${libfdt_root}/include)
    configure_file(${libfdt_root}/lib/arm-linux-gnueabi/libfdt.a ${IMAGE_PARTS}/libfdt.a COPYONLY)
else()
    target_link_libraries(fdt INTERFACE -lfdt)
endif()
