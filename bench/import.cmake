quillmere_bench(import SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/import_bench.cpp LIBS qm_app qm_image PkgConfig::TURBOJPEG)
