; the FX cell's dialog
1 "Back"
96 "Edit Network"
211 "FX Enable"
233 "FX Preset"
299 "Clear"
321 "FX Disable"
345 "Edit Unit"
543 "FX"
