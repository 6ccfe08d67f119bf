-- test_fail_install.lua - a test-only install script packed after the shipped one: the install runs
-- as shipped to its end (files, registry, shortcuts, service, uninstall entry), then fails with a
-- script error, so that everything it changed has to be undone.
local shipped_before_complete = VELSE_BeforeComplete

function VELSE_BeforeComplete()
  shipped_before_complete()
  error("test: the install fails after everything was written")
end
