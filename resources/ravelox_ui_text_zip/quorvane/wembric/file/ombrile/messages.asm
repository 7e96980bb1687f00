; the piece editor
1 "Object"
2 "Parameter Group"
3 "Parameter"
4 "value"
5 "texteditorgadget"
6 "SubPattern"
