; the rule editor
1 "Rules"
3 "OK"
4 "Cancel"
478 "Ombrile Rule Editor"
626 "Rule"
