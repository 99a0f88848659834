quillmere_bench(filters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/filters_bench.cpp LIBS qm_filters)
