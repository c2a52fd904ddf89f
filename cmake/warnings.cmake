# Project-wide warnings; third-party headers come in as SYSTEM includes.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
