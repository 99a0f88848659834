quillmere_bench(document SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/document_bench.cpp LIBS qm_board nlohmann_json::nlohmann_json)
