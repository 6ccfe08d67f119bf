-- test_version2.lua - runs after the tests' configuration: the same product as version 2.0.
global_version = "2.0.0.0"
