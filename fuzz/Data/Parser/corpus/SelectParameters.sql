SELECT ?1, ?, :p, @q, $r::s(x), #n FROM t WHERE a != #n AND #m!= b AND c!=:p AND d!=#o
