# Brings the icon rendered by a native build into the Windows build, or stops with the way to make it.
if(NOT EXISTS "${SOURCE}")
  message(FATAL_ERROR "No icon at ${SOURCE}: render it with a native build first (tools/build-windows.sh does), "
                      "or point QT_ICON_DIR at a native build's out/icons")
endif()
file(COPY_FILE "${SOURCE}" "${DESTINATION}" ONLY_IF_DIFFERENT)
