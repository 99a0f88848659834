quillmere_bench(image SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_bench.cpp
                LIBS qm_image PkgConfig::TURBOJPEG PkgConfig::WEBP)
