SELECT 'a''b', "x""y", [z], `q``r` FROM t -- c
/* d */ WHERE a >= ?1 AND b->>'$.k' <> x'0aFF' OR c = 1.5e3;