# The layers of src/ and what each may use: the one table of allowed
# dependencies. The top CMakeLists builds one library per layer from it (each
# linking only what it may use, PRIVATE), and the `layers` test
# (cmake/check_layers.cmake) reads every #include "…" and <…> in src/ against it, so
# an include that runs up or sideways fails the tests.
#
# haoduan_layer_<name>: the folders src/<name>/ may include besides its own.
# "haoduan" is the generated haoduan/version.h.

# Engines: plain inputs and reports, no windows.
set(haoduan_engine_layers text regex data region web numbers offline harvest lists)
set(haoduan_layer_text "")
set(haoduan_layer_regex text)
set(haoduan_layer_data text)
set(haoduan_layer_region text regex data)
set(haoduan_layer_web text)
set(haoduan_layer_offline text data region web numbers)
set(haoduan_layer_harvest text regex data region web numbers offline)
set(haoduan_layer_numbers text)
set(haoduan_layer_lists text data region offline numbers)
# The shell of the window: everything both windows do the same way.
set(haoduan_layer_app ${haoduan_engine_layers} haoduan)
# Front ends: the two windows over the shell and the text layer only (every
# engine reaches them through app/); the command line over the engines only.
# "haoduan" is the generated version header both windows show.
set(haoduan_layer_gui app text haoduan)
set(haoduan_layer_win32 app text haoduan)
set(haoduan_layer_cli ${haoduan_engine_layers} haoduan)
# The lookup library: the C interface over the lookup's engines (never the
# shell); "haoduan" is its public header and the version header.
set(haoduan_layer_capi text region offline lists haoduan)

set(haoduan_layers ${haoduan_engine_layers} app gui win32 cli capi)
