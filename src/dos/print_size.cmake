# Prints the size of a .COM (cmake -DCOM=<path> -P print_size.cmake).
file(SIZE ${COM} bytes)
cmake_path(GET COM FILENAME name)
# DOS loads a .COM at offset 0x100 of its one 64 KB segment.
math(EXPR free "65280 - ${bytes}")
message(STATUS "${name}: ${bytes} bytes (${free} more would fit in its 64 KB segment)")
