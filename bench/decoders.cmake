quillmere_bench(decoders SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/decoders_bench.cpp ${PROJECT_SOURCE_DIR}/tests/image/fixtures.cpp
                ${PROJECT_SOURCE_DIR}/tests/image/handmade.cpp
                LIBS qm_image PkgConfig::PNG PkgConfig::TURBOJPEG PkgConfig::WEBP PkgConfig::TIFF GIF::GIF)
target_include_directories(bench_decoders PRIVATE ${PROJECT_SOURCE_DIR}/tests)
