# Identity settings shared by the plug-in formats, the version resource and the code.
set(VELMORA_PLUGIN_NAME "Tavrox Velmora Delay")
set(VELMORA_MANUFACTURER "Tavrox")
set(VELMORA_WEBSITE "www.tavrox.example")
set(VELMORA_MANUFACTURER_CODE Tvrx)
set(VELMORA_PLUGIN_CODE Vl4d)
set(VELMORA_FORMAT_VERSION 1.0.0)   # what the format wrappers report
set(VELMORA_VERSION_MAJOR 22)       # the product's own version: 22.249
set(VELMORA_BUILD_NUMBER 249)
# The LV2 plug-in's URI names it in every saved session and preset: never change it.
set(VELMORA_LV2_URI "https://www.tavrox.example/plugins/velmora-delay")
# Author data published in the LV2 metadata and the Debian package. The VST3 factory
# keeps its empty e-mail: hosts already see it that way.
set(VELMORA_HOMEPAGE "https://www.tavrox.example/")
set(VELMORA_CONTACT_EMAIL "plugins@tavrox.example")
# The standalone player's command and the Debian package's name.
set(VELMORA_STANDALONE_COMMAND velmora-delay)
set(VELMORA_PACKAGE_NAME velmora-delay)
