-- config.lua - what the setup reads before anything else.
global_product_name = "@NAME@"
-- The folder the setup proposes, below Program Files.
global_install_basepath = "@NAME@"
global_enable_ss_install = true
