-- uninstscript.lua - the benchmark installer carries an uninstall chunk like every setup program.
function VELSE_Uninstall() end
