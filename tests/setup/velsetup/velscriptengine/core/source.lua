engine_source_ran = "yes"
