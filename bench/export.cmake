quillmere_bench(export SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/export_bench.cpp LIBS qm_contact qm_export qm_image qm_jobs qm_util PkgConfig::PNG)
