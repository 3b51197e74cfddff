# Read by CTest (never by the configure step): qx_timeout_scale, how many
# times each test's time limit stretches on this run. QX_TEST_TIMEOUT_SCALE,
# a whole number from 1 to 20, set by scripts/slowed, whose tests run at a
# fraction of a core; 1 when unset.
set(qx_timeout_scale 1)
if("$ENV{QX_TEST_TIMEOUT_SCALE}" MATCHES "^([1-9]|1[0-9]|20)$")
  set(qx_timeout_scale "$ENV{QX_TEST_TIMEOUT_SCALE}")
endif()
