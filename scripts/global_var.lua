-- global_var.lua - the configuration chunk (GLOBAL_VAR.LUAC): assigns the product's globals, nothing else.
-- Every address is a 127.0.0.1 literal: the reports go to the local report server of tools/demo.sh.
global_install_basepath = "Tessaly"
global_http_Agent = "TessalySetup"
global_union_id = 28800
global_union_id_x64 = 28800
global_app_id = 178
-- The app id whose install view rotates its background (and shows the search-server option).
global_rotating_background_app_id = 178
global_version = "1.0.0.6"
global_product_name = "Tessaly"
global_shortcut_name = "Tessaly"
global_product_name_inner = "Tessaly"
global_company_name = "Tessaly Software"
global_legalcopyright = "Copyright (C) Tessaly Software. All rights reserved."
global_main_app_name = "TessalyMain.exe"
global_main_app_name_inner = "Tessaly.exe"
global_old_product_name = "Tessaly"
global_licence_url = "http://127.0.0.1:8088/licence.html"
-- The product's page in the uninstall entry (URLInfoAbout).
global_about_url = "http://127.0.0.1:8088/about.html"
-- Whom the install is for: "machine", "user", or "either" (per-machine when the setup runs
-- elevated, per-user otherwise; /ALLUSERS or /CURRENTUSER decide). The packer writes the
-- manifest's execution level from it.
global_install_scope = "either"
-- Where a dialog run's statistics go ("host" or "host:port", port 8700 when none; unset: none sent).
global_statistics_host = "127.0.0.1"
-- The key under HKEY_CURRENT_USER whose UnionId value the statistics report (unset: 28800).
global_union_id_key = "SOFTWARE\\Tessaly"
global_need_disk_space = 207593546
global_main_wnd_cls = "TessalyWnd"
global_uninst_sub_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaly"
global_reg_sub_key = "SOFTWARE\\Tessaly"
global_reg_run_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Tessaly"
global_startup_check_visable = true
global_disable_cover = false
global_cover_unionId = false
global_show_completewindow = true
global_uninstall_useui = true
global_uninstall_no_start_prompt = true
global_create_log_folder = false
global_udp_un_install_port = 8100
global_udp_install_uninstall_url = "127.0.0.1"
global_install_PostURL = "http://127.0.0.1:8088/api/InstallStat"
global_Uninstall_PostURL = "http://127.0.0.1:8088/api/UnInstallStat"
global_Uninstall_Suggesstion_url = "https://127.0.0.1:8443/feedback.html?ruleShow=true"
global_AwardLnk_url = "https://127.0.0.1:8443/feedback.html?ruleShow=true"
global_Uninstall_ReasonURL = "http://127.0.0.1:8088/api/v1/feedback/add"
global_kf_QQ = 800012345
global_kf_QQQ = ""
global_startuseexplorer_level = true
global_analyze_unionid_from_commandline = true
global_disable_analyze_params_from_file_name = false
global_enable_ss_install = true
