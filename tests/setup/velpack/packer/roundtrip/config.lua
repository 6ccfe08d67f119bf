-- config.lua - the round-trip setup's configuration: silent installs allowed, its own id.
global_product_name = "VelPackRoundTrip"
global_install_basepath = "VelPackRoundTrip"
global_app_id = 919
global_enable_ss_install = true
