-- global_var.lua - configuration of the benchmark installer.
global_install_basepath = "VelBench"
global_product_name = "VelBench"
global_app_id = 901
global_enable_ss_install = true
global_main_app_name = "VelBench.exe"
