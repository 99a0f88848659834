if(NOT TARGET PkgConfig::TURBOJPEG)
  pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
endif()
if(NOT TARGET PkgConfig::WEBP)
  pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
endif()
quillmere_bench(image SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_bench.cpp
                LIBS qm_image PkgConfig::TURBOJPEG PkgConfig::WEBP)
