; texts
rv_1 "Play"
2 "Stop\tnow \u00A0 \uD83C\uDFB5"
  "continued"
# end
rv_5 ""
