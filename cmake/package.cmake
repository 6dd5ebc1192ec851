# What an installed system gets beyond the two programs and the shared files: the desktop entry,
# its icon in every size, AppStream metadata, manual pages and the package's own documents; and
# the Debian package made of all of it (scripts/package.sh runs cpack).

set(ZR_DESKTOP ${PROJECT_SOURCE_DIR}/share/desktop)
set(ZR_GENERATED ${PROJECT_BINARY_DIR}/packaging)
string(TIMESTAMP ZR_MAN_DATE "%Y-%m-%d" UTC)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(FILES ${ZR_DESKTOP}/zrarchive.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZR_DESKTOP}/zrarchive.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ZR_DESKTOP}/zrarchive.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Bitmap sizes of the icon for menus that do not draw SVG; made only where rsvg-convert exists.
find_program(ZR_RSVG rsvg-convert)
set(ZR_ICON_SIZES 16 22 24 32 48 64 128 256)
set(zr_generated_files)
if(ZR_RSVG)
  foreach(size IN LISTS ZR_ICON_SIZES)
    set(png ${ZR_GENERATED}/icons/${size}x${size}/zrarchive.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ZR_GENERATED}/icons/${size}x${size}
      COMMAND ${ZR_RSVG} -w ${size} -h ${size} ${ZR_DESKTOP}/zrarchive.svg -o ${png}
      DEPENDS ${ZR_DESKTOP}/zrarchive.svg VERBATIM)
    list(APPEND zr_generated_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(STATUS "rsvg-convert not found: the package carries the scalable icon only")
endif()

# Manual pages: zrarchive's and the .xls worker's written here, zradmin's from its own help, both compressed as Debian
# wants (gzip -n: no name or time stamp inside).
configure_file(${PROJECT_SOURCE_DIR}/share/man/zrarchive.1.in ${ZR_GENERATED}/zrarchive.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/share/man/zrxlsread.1.in ${ZR_GENERATED}/zrxlsread.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/share/doc/changelog.in ${ZR_GENERATED}/changelog @ONLY)
add_custom_command(OUTPUT ${ZR_GENERATED}/zradmin.1
  COMMAND ${CMAKE_COMMAND} -DZRADMIN=$<TARGET_FILE:zradmin> -DOUT=${ZR_GENERATED}/zradmin.1
          -DVERSION=${PROJECT_VERSION} -DDATE=${ZR_MAN_DATE} -P ${PROJECT_SOURCE_DIR}/share/man/zradmin-man.cmake
  DEPENDS zradmin ${PROJECT_SOURCE_DIR}/share/man/zradmin-man.cmake VERBATIM)
foreach(doc zrarchive.1 zradmin.1 zrxlsread.1 changelog)
  add_custom_command(OUTPUT ${ZR_GENERATED}/${doc}.gz
    COMMAND gzip -9nfk ${ZR_GENERATED}/${doc}
    DEPENDS ${ZR_GENERATED}/${doc} VERBATIM)
  list(APPEND zr_generated_files ${ZR_GENERATED}/${doc}.gz)
endforeach()
add_custom_target(zr_packaging_files ALL DEPENDS ${zr_generated_files})
install(FILES ${ZR_GENERATED}/zrarchive.1.gz ${ZR_GENERATED}/zradmin.1.gz ${ZR_GENERATED}/zrxlsread.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZR_GENERATED}/changelog.gz ${PROJECT_SOURCE_DIR}/share/doc/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zrarchive)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zrarchive)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "ZR Archive Maintainers <maintainers@zrarchive.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archive management for a records office")
# cpack puts the summary first and indents these lines as the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A desktop application (zrarchive) for an organisation's records office: a
tree of archive categories with their own field layouts, the volumes and
items filed in them with attached documents and pictures, search, report
templates, Excel import and export and loans. Administrators manage users
and rights, back up, restore, repair and delete outdated data, also from
the command line (zradmin). The user interface is Chinese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The screen and TIFF plugins are not linked libraries, so dpkg-shlibdeps cannot see them; reports need the
# Song and Hei faces, screens the Noto CJK ones.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins, fonts-arphic-uming, fonts-wqy-zenhei, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
