# Identity settings shared by the plug-in formats, the version resource and the code.
set(VELMORA_PLUGIN_NAME "Tavrox Velmora Delay")
set(VELMORA_MANUFACTURER "Tavrox")
set(VELMORA_WEBSITE "www.tavrox.example")
set(VELMORA_MANUFACTURER_CODE Tvrx)
set(VELMORA_PLUGIN_CODE Vl4d)
set(VELMORA_FORMAT_VERSION 1.0.0)   # what the format wrappers report
set(VELMORA_VERSION_MAJOR 22)       # the product's own version: 22.249
set(VELMORA_BUILD_NUMBER 249)
