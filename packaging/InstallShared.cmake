# Install-time part of an install: the package's documents and, for the
# workstation, its desktop entry and icons. Where they belong depends on the
# prefix of that install, so this runs when installing: below /opt the
# desktop and dpkg look in /usr/share, elsewhere in the prefix's own share
# folder.
# Set before: VELMORA_PACKAGING_SOURCE, VELMORA_PACKAGING_BUILD (configured
# files), VELMORA_BINDIR, VELMORA_DATADIR, VELMORA_ICON_SIZES, VELMORA_DOC_PACKAGE
# (the package whose documents to install) and VELMORA_DESKTOP (ON for the
# workstation).

set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(CMAKE_INSTALL_PREFIX MATCHES "^/opt(/|$)")
    set(share /usr/share)
    file(INSTALL ${VELMORA_PACKAGING_BUILD}/${VELMORA_DOC_PACKAGE}.lintian-overrides
         DESTINATION ${share}/lintian/overrides RENAME ${VELMORA_DOC_PACKAGE} PERMISSIONS ${readable})
else()
    set(share ${CMAKE_INSTALL_PREFIX}/${VELMORA_DATADIR})
endif()

file(INSTALL ${VELMORA_PACKAGING_SOURCE}/debian/copyright ${VELMORA_PACKAGING_BUILD}/changelog.gz
     DESTINATION ${share}/doc/${VELMORA_DOC_PACKAGE} PERMISSIONS ${readable})

if(VELMORA_DESKTOP)
    set(launcher ${CMAKE_INSTALL_PREFIX}/${VELMORA_BINDIR}/velmora)
    file(READ ${VELMORA_PACKAGING_SOURCE}/velmora.desktop.in entry)
    string(REPLACE "@VELMORA_LAUNCHER_PATH@" "${launcher}" entry "${entry}")
    file(WRITE ${VELMORA_PACKAGING_BUILD}/install/velmora.desktop "${entry}")
    file(INSTALL ${VELMORA_PACKAGING_BUILD}/install/velmora.desktop
         DESTINATION ${share}/applications PERMISSIONS ${readable})

    foreach(size IN LISTS VELMORA_ICON_SIZES)
        file(INSTALL ${VELMORA_PACKAGING_SOURCE}/icons/velmora-${size}.png
             DESTINATION ${share}/icons/hicolor/${size}x${size}/apps
             RENAME velmora.png PERMISSIONS ${readable})
    endforeach()
    file(INSTALL ${VELMORA_PACKAGING_SOURCE}/icons/velmora.svg
         DESTINATION ${share}/icons/hicolor/scalable/apps PERMISSIONS ${readable})
endif()
