find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS thread filesystem system date_time)
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)

# utfcpp is header-only; Debian puts utf8.h straight into /usr/include.
find_path(UTFCPP_INCLUDE_DIR utf8.h PATH_SUFFIXES utf8cpp REQUIRED)
add_library(utfcpp INTERFACE)
target_include_directories(utfcpp SYSTEM INTERFACE ${UTFCPP_INCLUDE_DIR})

pkg_check_modules(GTK2 REQUIRED IMPORTED_TARGET gtk+-2.0)
