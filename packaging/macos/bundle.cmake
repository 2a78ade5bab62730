# The macOS application bundle Tibbly.app, included from app/CMakeLists.txt for the tibbly target:
# Info.plist from resources/macos/Info.plist.in, the icons and the notices in Contents/Resources.
set(bundle_icons
  ${PROJECT_SOURCE_DIR}/resources/icons/32x32.png
  ${PROJECT_SOURCE_DIR}/resources/icons/128x128.png
  ${PROJECT_SOURCE_DIR}/resources/icons/128x128@2x.png
  ${PROJECT_SOURCE_DIR}/resources/icons/icon.icns
  ${PROJECT_SOURCE_DIR}/resources/icons/icon.ico)
set(bundle_notices ${PROJECT_SOURCE_DIR}/THIRD_PARTY_NOTICES.md)
target_sources(tibbly PRIVATE ${bundle_icons} ${bundle_notices})
# Finder and the Dock take the bundle icon from Resources/icon.icns; the full set sits in
# Resources/icons/ as the application identity lists it.
set_source_files_properties(${bundle_icons} PROPERTIES MACOSX_PACKAGE_LOCATION Resources/icons)
# The notices file is looked up as _up_/THIRD_PARTY_NOTICES.md below the resources.
set_source_files_properties(${bundle_notices} PROPERTIES MACOSX_PACKAGE_LOCATION Resources/_up_)
add_custom_command(TARGET tibbly POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/icons/icon.icns
          $<TARGET_BUNDLE_CONTENT_DIR:tibbly>/Resources/icon.icns)

set_target_properties(tibbly PROPERTIES
  MACOSX_BUNDLE TRUE
  OUTPUT_NAME ${TIBBLY_PRODUCT_NAME}
  MACOSX_BUNDLE_INFO_PLIST ${PROJECT_SOURCE_DIR}/resources/macos/Info.plist.in
  MACOSX_BUNDLE_GUI_IDENTIFIER ${TIBBLY_BUNDLE_ID}
  MACOSX_BUNDLE_BUNDLE_NAME ${TIBBLY_PRODUCT_NAME}
  MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
  MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
  MACOSX_BUNDLE_ICON_FILE icon.icns)
