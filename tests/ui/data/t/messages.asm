; texts of the test layout
title "Settings"
ok "OK"
cancel "Cancel"
plain "Plain"
loop "Loop"
notes "Some notes"
initial "initial"
rv_419 "Stop"
