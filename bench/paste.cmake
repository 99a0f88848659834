# Pasting a 24 MP picture from another program through the system clipboard (needs an X server
# and xclip), against decoding the picture once.
if(QUILLMERE_GUI)
  quillmere_bench(paste SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/paste_bench.cpp LIBS qm_platform qm_app qm_image)
endif()
