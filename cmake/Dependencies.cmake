# Third-party libraries, all from Debian 12 packages (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(Boost 1.81.0 EXACT REQUIRED CONFIG COMPONENTS json url)
find_package(OpenSSL 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)

if(RUK_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(RUK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

