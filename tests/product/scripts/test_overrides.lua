-- test_overrides.lua - runs after the shipped configuration in the test setup: every address
-- points at the test's own report server on 127.0.0.1, at the port in VEL_T_REPORT_PORT.
local port = tonumber(os.getenv("VEL_T_REPORT_PORT") or "") or 18088
local base = string.format("http://127.0.0.1:%d", port)
global_licence_url = base .. "/licence.html"
global_udp_install_uninstall_url = "127.0.0.1"
global_udp_un_install_port = port
global_install_PostURL = base .. "/api/InstallStat"
global_Uninstall_PostURL = base .. "/api/UnInstallStat"
global_Uninstall_Suggesstion_url = base .. "/feedback.html?ruleShow=true"
global_AwardLnk_url = base .. "/feedback.html?ruleShow=true"
global_Uninstall_ReasonURL = base .. "/api/v1/feedback/add"
