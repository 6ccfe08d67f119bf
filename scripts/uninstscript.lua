-- uninstscript.lua - sample uninstall script, carried for the product's uninstaller.
function VELSE_BeforeUninstall()
end
