# The Debian package: every Linux build in the folders Linux hosts scan, the render
# tool and the standalone player. `cpack -G DEB` in the build tree makes it
# (scripts/make-deb.sh); its library dependencies come from dpkg-shlibdeps.
include("${CMAKE_CURRENT_LIST_DIR}/../PluginIdentity.cmake")

set(doc "share/doc/${VELMORA_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${VELMORA_VERSION_MAJOR}.${VELMORA_BUILD_NUMBER}")
set(generated "${CMAKE_CURRENT_BINARY_DIR}/debian")

# Plug-ins are not libraries to link: the files are installed as data (0644), the
# binaries through install(TARGETS) so that CPack strips them.
set(vst3_bundle "${VELMORA_PLUGIN_NAME}.vst3")
install(TARGETS VelmoraDelay_VST3 LIBRARY DESTINATION "lib/vst3/${vst3_bundle}/Contents/x86_64-linux"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS VelmoraDelay_VST LIBRARY DESTINATION lib/vst
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(lv2_bundle "${VELMORA_PLUGIN_NAME}.lv2")
install(TARGETS VelmoraDelay_LV2 LIBRARY DESTINATION "lib/lv2/${lv2_bundle}"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY "$<TARGET_FILE_DIR:VelmoraDelay_LV2>/" DESTINATION "lib/lv2/${lv2_bundle}"
  FILES_MATCHING PATTERN "*.ttl")
install(TARGETS VelmoraDelay_Standalone RUNTIME DESTINATION bin BUNDLE DESTINATION bin)
if(TARGET velmora-render)
  install(TARGETS velmora-render RUNTIME DESTINATION bin)
endif()

# Desktop entry and icon of the player.
install(FILES "${CMAKE_BINARY_DIR}/packaging/standalone/${VELMORA_STANDALONE_COMMAND}.desktop.in"
  DESTINATION share/applications RENAME "${VELMORA_STANDALONE_COMMAND}.desktop")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/standalone/velmora-delay.svg"
  DESTINATION share/icons/hicolor/scalable/apps RENAME "${VELMORA_STANDALONE_COMMAND}.svg")

# Documentation: licence, README, changelog and manual pages (compressed as Debian wants).
configure_file("${CMAKE_CURRENT_LIST_DIR}/copyright.in" "${generated}/copyright" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/README.in" "${generated}/README" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/changelog.in" "${generated}/changelog" @ONLY)
foreach(page IN ITEMS velmora-delay.1 velmora-render.1)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/${page}.in" "${generated}/${page}" @ONLY)
endforeach()
install(FILES "${generated}/copyright" "${generated}/README" DESTINATION "${doc}")
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${root}/${doc}\" \"\${root}/share/man/man1\")
  foreach(pair IN ITEMS \"${generated}/changelog=${doc}/changelog.gz\"
                        \"${generated}/velmora-delay.1=share/man/man1/${VELMORA_STANDALONE_COMMAND}.1.gz\"
                        \"${generated}/velmora-render.1=share/man/man1/velmora-render.1.gz\")
    string(REPLACE \"=\" \";\" pair \"\${pair}\")
    list(GET pair 0 from)
    list(GET pair 1 to)
    execute_process(COMMAND gzip -9nc \"\${from}\" OUTPUT_FILE \"\${root}/\${to}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${VELMORA_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "${VELMORA_MANUFACTURER}")
set(CPACK_PACKAGE_CONTACT "${VELMORA_MANUFACTURER} <${VELMORA_CONTACT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo echo plug-in (VST3, VST2, LV2) and standalone player")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Two delay taps in a feedback loop, tempo-synchronised or in seconds, five
stereo modes, and a chorus, compressor, filters, an LFO-swept EQ and a
saturator inside the loop.
.
This package holds the plug-in for LV2, VST3 and VST2 hosts, a standalone
player for ALSA and JACK, and velmora-render, which runs the effect over
WAV files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELMORA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X11 libraries at run time, which dpkg-shlibdeps cannot see; the
# player finds JACK at run time too.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack adds ldconfig calls for the VST2 module under /usr/lib, though no program links
# a plug-in: scripts/make-deb.sh takes them out again.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/deb")
set(CPACK_OUTPUT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackConfig.cmake")
include(CPack)
