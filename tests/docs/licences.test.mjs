// Each library's licence, the SPDX expression third-party.json gives it, travels with its texts:
// for every id of one of the expression's alternatives, one of the library's notices holds that
// licence's own words. Every text of notices/ but the Debian copyright file made from the table
// is one that some library names.
//
//   node --test tests/docs/
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";

const read = (file) => readFileSync(new URL(`../../${file}`, import.meta.url), "utf8");
const { libraries } = JSON.parse(read("third-party.json"));
// Words of each licence that only its text holds. GCC's runtime is under the GPL with the
// runtime exception, which lets the compiled runtime go under any terms: the exception's text
// travels, not the GPL's.
const words = {
  "MPL-2.0": "Mozilla Public License Version 2.0",
  "Apache-2.0": "Apache License",
  "BSD-3-Clause": "Redistribution and use in source and binary forms",
  "LGPL-2.1-or-later": "GNU LESSER GENERAL PUBLIC LICENSE",
  "GPL-3.0-or-later": null,
  "GCC-exception-3.1": "GCC RUNTIME LIBRARY EXCEPTION",
  "LLVM-exception": "LLVM Exceptions to the Apache 2.0 License",
  "ZPL-2.1": "Servicemarks (sm)",
  MIT: "Permission is hereby granted, free of charge",
  "LicenseRef-glibc-LICENSES": "copying permission notices for various files",
  "LicenseRef-mingw-w64-copyright": "Upstream-Name: mingw-w64"
};

test("each library's notices hold the words of every licence its expression names", () => {
  for (const library of libraries) {
    const texts = library.notices.map((file) => read(`notices/${file}`));
    // The alternatives of OR, each a list of the ids of its terms (A AND B WITH C: A, B, C).
    const alternatives = library.licence
      .split(" OR ")
      .map((alternative) => alternative.split(/ AND | WITH /));
    for (const id of alternatives.flat())
      assert.ok(id in words, `${library.name}: no words known for ${id}; add them here`);
    const carried = (id) => words[id] === null || texts.some((text) => text.includes(words[id]));
    assert.ok(
      alternatives.some((ids) => ids.every(carried)),
      `${library.name}: its notices (${library.notices.join(", ")}) lack the text of ` +
        alternatives
          .flat()
          .filter((id) => !carried(id))
          .join(", ")
    );
  }
});

test("every text of notices/ is one that some library names", () => {
  const named = new Set(libraries.flatMap((library) => library.notices));
  const texts = readdirSync(new URL("../../notices/", import.meta.url));
  assert.deepEqual(
    texts.filter((file) => file !== "debian-copyright" && !named.has(file)),
    []
  );
});
