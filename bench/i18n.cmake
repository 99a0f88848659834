quillmere_bench(i18n SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/i18n_bench.cpp LIBS qm_i18n)
