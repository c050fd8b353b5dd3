// Runs the Khronos glTF validator on one .glb or .gltf file (its .bin and images read from
// beside it) and prints its report as JSON on standard output.
// Usage: node validate_gltf.js VALIDATOR_PACKAGE_FOLDER FILE
"use strict";
const fs = require("fs");
const path = require("path");
const validator = require(process.argv[2]);
const file = path.resolve(process.argv[3]);
validator
  .validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (error, data) =>
          error ? reject(error.toString()) : resolve(new Uint8Array(data))
        );
      }),
  })
  .then(
    (report) => {
      process.stdout.write(JSON.stringify(report, null, 1) + "\n");
    },
    (error) => {
      process.stderr.write(String(error) + "\n");
      process.exit(2);
    }
  );
