quillmere_bench(store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/store_bench.cpp LIBS qm_board qm_boardfile qm_app)
