# Install step: writes share/applications/kestrovane-gearhold.desktop from
# KG_DESKTOP_TEMPLATE with Exec naming P/bin/KestrovaneGearhold, P being the
# prefix installed to (`cmake --install --prefix P` sets CMAKE_INSTALL_PREFIX).
set(command "${CMAKE_INSTALL_PREFIX}/bin/KestrovaneGearhold")
string(REGEX REPLACE "/+" "/" command "${command}")
if(command MATCHES "^[A-Za-z0-9/._+-]+$")
  set(KG_DESKTOP_EXEC "${command}")
else()
  # A quoted argument: inside the quotes " ` $ \ are escaped; then the key's
  # string escaping doubles each backslash, and % is written %%.
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${command}")
  set(quoted "\"${quoted}\"")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(KG_DESKTOP_EXEC "${quoted}")
endif()
set(out "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/kestrovane-gearhold.desktop")
message(STATUS "Installing: ${out}")
configure_file("${KG_DESKTOP_TEMPLATE}" "${out}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${out}")
